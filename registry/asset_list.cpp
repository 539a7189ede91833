/*
 * Checks a JSON document for required top-level names and reports the first one absent; an empty
 * list passes any document.
 */
#include "registry/asset_list.hpp"

#include <iostream>

bool validateJson(nlohmann::json document, std::vector<std::string> names)
{
    for (const std::string& name : names) {
        if (document.is_object() && document.contains(name))
            continue;
        std::cerr << "validateJson: Missing prop: " << name << "." << std::endl;
        return false;
    }
    return true;
}
