#pragma once

#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

// Owning handles of GLib and Pango objects. Only code inside Platform/
// includes this header.
namespace kelto {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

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
