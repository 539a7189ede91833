#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// True when the document is an object holding a member of each name; otherwise prints
// "validateJson: Missing prop: <name>." for the first one missing.
bool validateJson(nlohmann::json document, std::vector<std::string> names);
