#pragma once

#include <glib-object.h>

#include <memory>

// Owning handles of GLib objects, memory and errors, for the code over GLib
// libraries (Pango, librsvg, poppler), the SVG worker included. Only code
// inside Platform/ and the worker includes this header.
namespace kelto {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

// Owns the error a GLib call may leave, freeing it unread: the callers turn
// every failure into "absent".
class GLibError {
public:
    GLibError() = default;
    GLibError(const GLibError&) = delete;
    GLibError& operator=(const GLibError&) = delete;
    ~GLibError() { g_clear_error(&error_); }
    GError** out() { return &error_; }

private:
    GError* error_ = nullptr;
};

}  // namespace kelto
