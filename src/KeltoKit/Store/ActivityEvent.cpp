/*
 * Converts an activity event to one line of JSON and back; the log encodes on append and decodes
 * on read, so both functions must agree on keys and on which fields may be absent.
 */
#include "KeltoKit/Store/ActivityEvent.hpp"

namespace kelto {

ActivityEvent JSONCoding<ActivityEvent>::decode(const Decoder& decoder) {
    ActivityEvent event;
    event.id = decoder.required<std::string>("id");
    // The stored number is fractional seconds since 1970, so 1.5 becomes a time 1.5 s after the
    // epoch, unrounded.
    event.time = ActivityTime(std::chrono::duration<double>(decoder.required<double>("time")));
    event.agent = decoder.required<std::string>("agent");
    event.tool = decoder.required<std::string>("tool");
    event.phase = decoder.required<ActivityEvent::Phase>("phase");
    event.summary = decoder.required<std::string>("summary");
    event.slide = decoder.optional<std::string>("slide");
    event.target = decoder.optional<std::string>("target");
    event.locale = decoder.optional<std::string>("locale");
    event.error = decoder.optional<std::string>("error");
    return event;
}

// Keys come out in the order they are assigned here. Dumping without indentation escapes line
// feeds inside texts, so the result stays on one line, as the log's reader needs.
std::string JSONCoding<ActivityEvent>::encodeLine(const ActivityEvent& event) {
    nlohmann::ordered_json object;
    object["id"] = event.id;
    object["time"] = event.time.time_since_epoch().count();
    object["agent"] = event.agent;
    object["tool"] = event.tool;
    object["phase"] = std::string(enumName(event.phase));
    object["summary"] = event.summary;
    const std::pair<const char*, const std::optional<std::string>*> optionals[] = {
        {"slide", &event.slide},
        {"target", &event.target},
        {"locale", &event.locale},
        {"error", &event.error}};
    // An absent field gets no key at all, not a null; a present but empty text is still written.
    for (const auto& [key, value] : optionals) {
        if (*value) {
            object[key] = **value;
        }
    }
    // Throws nlohmann's type_error for text that is not UTF-8.
    return object.dump();
}

}  // namespace kelto
