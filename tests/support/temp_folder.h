// A fresh folder (mkdtemp) for one test's files, removed with its contents afterwards:
// two build trees can run their tests side by side without sharing a file name.
#pragma once
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

class TempFolder {
public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "corvane_XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern + "/";
        else ADD_FAILURE() << "mkdtemp failed for " << pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in '/'; a path that cannot be written when mkdtemp failed.
    const std::string& path() const { return path_.empty() ? kUnwritable : path_; }
    std::string file(const std::string& name) const { return path() + name; }

private:
    inline static const std::string kUnwritable = "/nonexistent/corvane-temp-folder/";
    std::string path_;
};
