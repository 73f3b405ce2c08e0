// The kit's corpus tests read each real map themselves, apart from the program's code: the
// header's lump entries, the model table, and the entity text with a plain parse of quoted
// pairs in braces, which is enough for the well-formed corpus.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CorpusMap {
    struct Model {
        std::int32_t faces;
        std::map<std::string, std::string> entity;  // empty: none names the model
        bool hasEntity;
    };
    std::vector<Model> models;
};

inline std::int32_t corpusI32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(b[at + i])) << 8 * i;
    return std::int32_t(v);
}

// Every entity in file order; a repeated key keeps its last value.
inline std::vector<std::map<std::string, std::string>> readCorpusEntities(const std::string& map) {
    std::vector<std::map<std::string, std::string>> entities;
    const std::string text = map.substr(std::size_t(corpusI32(map, 4)), std::size_t(corpusI32(map, 8)));
    std::vector<std::string> tokens;
    for (std::size_t at = 0; at < text.size() && text[at] != '\0'; ++at) {
        if (text[at] == '{') {
            tokens.clear();
        } else if (text[at] == '"') {
            const std::size_t close = text.find('"', at + 1);
            tokens.push_back(text.substr(at + 1, close - at - 1));
            at = close;
        } else if (text[at] == '}') {
            std::map<std::string, std::string> e;
            for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) e[tokens[i]] = tokens[i + 1];
            entities.push_back(e);
        }
    }
    return entities;
}

// Model 0 is the worldspawn entity's, model N the first entity's with "model" "*N".
inline CorpusMap readCorpusMap(const std::string& map) {
    const std::vector<std::map<std::string, std::string>> entities = readCorpusEntities(map);
    const std::int32_t modelOffset = corpusI32(map, 4 + 8 * 14), modelCount = corpusI32(map, 8 + 8 * 14) / 64;
    CorpusMap result;
    result.models.resize(std::size_t(modelCount));
    for (std::int32_t m = 0; m < modelCount; ++m)
        result.models[std::size_t(m)] = {corpusI32(map, std::size_t(modelOffset) + 64 * std::size_t(m) + 60), {}, false};
    for (const auto& e : entities) {
        int n = -1;
        if (e.count("classname") && e.at("classname") == "worldspawn") n = 0;
        else if (e.count("model") && e.at("model").size() > 1 && e.at("model")[0] == '*') n = std::stoi(e.at("model").substr(1));
        if (n < 0 || n >= modelCount || result.models[std::size_t(n)].hasEntity) continue;
        result.models[std::size_t(n)].entity = e;
        result.models[std::size_t(n)].hasEntity = true;
    }
    return result;
}
