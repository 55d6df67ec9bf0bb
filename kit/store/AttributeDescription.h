#pragma once

#include <string>

namespace kit::store {

enum class AttributeType { Text, Date, Boolean, Integer, Double };

struct AttributeDescription {
    std::string name;
    AttributeType type { AttributeType::Text };
    // Every attribute may lack a value unless marked otherwise; a save of an
    // object without a value for a required attribute is refused.
    bool optional { true };
    // Adds an index on the column: merge keys and sort keys want one.
    bool indexed { false };
};

const char* attributeTypeName(AttributeType type);

} // namespace kit::store
