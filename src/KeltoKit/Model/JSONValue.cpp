#include "KeltoKit/Model/JSONValue.hpp"

namespace kelto {

JSONValue JSONCoding<JSONValue>::decode(const Decoder& decoder) {
    const nlohmann::json& json = decoder.json();
    switch (json.type()) {
        case nlohmann::json::value_t::boolean:
            return JSONValue(decoder.boolean());
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            return JSONValue(decoder.number());
        case nlohmann::json::value_t::string:
            return JSONValue(decoder.string());
        case nlohmann::json::value_t::array: {
            JSONValue::Array elements;
            for (const Decoder& element : decoder.elements()) {
                elements.push_back(decode(element));
            }
            return JSONValue(std::move(elements));
        }
        case nlohmann::json::value_t::object: {
            JSONValue::Object members;
            for (const auto& [key, member] : decoder.members()) {
                members.emplace(key, decode(member));
            }
            return JSONValue(std::move(members));
        }
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
        case nlohmann::json::value_t::binary:
            break;
    }
    return JSONValue();
}

nlohmann::json JSONCoding<JSONValue>::encode(const JSONValue& value) {
    struct Visitor {
        nlohmann::json operator()(JSONValue::Null) const { return nullptr; }
        nlohmann::json operator()(bool boolean) const { return boolean; }
        nlohmann::json operator()(double number) const { return number; }
        nlohmann::json operator()(const std::string& text) const { return text; }
        nlohmann::json operator()(const JSONValue::Array& elements) const {
            nlohmann::json array = nlohmann::json::array();
            for (const JSONValue& element : elements) {
                array.push_back(encode(element));
            }
            return array;
        }
        nlohmann::json operator()(const JSONValue::Object& members) const {
            nlohmann::json object = nlohmann::json::object();
            for (const auto& [key, member] : members) {
                object[key] = encode(member);
            }
            return object;
        }
    };
    return std::visit(Visitor{}, value.value);
}

}  // namespace kelto
