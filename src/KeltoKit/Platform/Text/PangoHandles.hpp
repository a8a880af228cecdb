#pragma once

#include <pango/pango.h>

#include <memory>

#include "KeltoKit/Platform/GLibHandles.hpp"

// Owning handles of Pango objects. Only code inside Platform/
// includes this header.
namespace kelto {

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const {
        pango_font_description_free(description);
    }
};
using FontDescription = std::unique_ptr<PangoFontDescription, FontDescriptionFree>;

struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
using AttrList = std::unique_ptr<PangoAttrList, AttrListUnref>;

}  // namespace kelto
