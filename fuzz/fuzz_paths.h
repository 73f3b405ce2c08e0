// The fuzz targets change into scratch directories of their own before libFuzzer reads its
// arguments, so relative corpus, input and artifact paths are made absolute first.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline void makePathArgumentsAbsolute(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        if (i > 0 && !arg.empty() && arg[0] != '-') {
            arg = std::filesystem::absolute(arg).string();
        } else {
            for (const std::string flag : pathFlags)
                if (arg.starts_with(flag) && arg.size() > flag.size() && arg[flag.size()] != '/')
                    arg = flag + std::filesystem::absolute(arg.substr(flag.size())).string();
        }
        texts.push_back(arg);
    }
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    *argv = pointers.data();
}

// A fresh directory below /tmp from the mkdtemp pattern, made the working directory and
// removed at exit; empty when it could not be made or entered.
inline std::filesystem::path enterScratchDirectory(std::string pattern) {
    static std::filesystem::path scratch;
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) return {};
    scratch = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    });
    return scratch;
}
