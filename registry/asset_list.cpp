#include "registry/asset_list.hpp"
#include "registry/list_loading.hpp"

#include <fstream>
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

bool loadAssetFile(const AssetListShape& shape, const std::string& path)
{
    std::ifstream file(path);
    if (!file.is_open()) {
        std::cerr << shape.cannotOpenLine << path << "." << std::endl;
        return false;
    }

    // The parser builds the document as it reads, so after a syntax error it still holds
    // everything read up to the fault; the list step runs on that.
    nlohmann::json document;
    try {
        file >> document;
    } catch (const nlohmann::json::exception& error) {
        std::cerr << shape.parseFaultLine << std::endl;
        std::cerr << error.what() << std::endl;
    }
    file.close();

    return loadAssetList(shape, document);
}

bool loadAssetList(const AssetListShape& shape, nlohmann::json document)
{
    if (!validateJson(document, {shape.rootKey})) {
        std::cerr << shape.missingRootLine << std::endl;
        return false;
    }

    // items() walks an object's members sorted by name; an array yields "0", "1", ...; any
    // other value yields one entry under the empty key.
    const nlohmann::json& entries = document[shape.rootKey];
    for (const auto& item : entries.items()) {
        const nlohmann::json& entry = item.value();
        if (!entry.is_object() || !entry.contains(shape.requiredProperty)) {
            std::cerr << shape.missingPropertyLine << item.key() << "]" << std::endl;
            continue;
        }
        // Every property is read before anything is registered, so a wrongly typed one
        // leaves nothing of its entry behind.
        try {
            shape.processEntry(item.key(), entry);
        } catch (const nlohmann::json::type_error& error) {
            std::cerr << shape.wrongTypeLine << item.key() << "]" << std::endl;
            std::cerr << error.what() << std::endl;
        }
    }
    return true;
}
