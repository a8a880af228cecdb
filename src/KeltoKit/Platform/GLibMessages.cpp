/*
 * Swaps GLib's default log handler for one that drops each message, once even when threads call
 * together.
 */
#include "KeltoKit/Platform/GLibMessages.hpp"

#include <glib.h>

#include <mutex>

namespace kelto {
namespace {

void discardMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void silenceGLibMessages() {
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_default_handler(discardMessage, nullptr); });
}

}  // namespace kelto
