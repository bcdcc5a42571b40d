/*
 * Gives tests a private folder on disk and small helpers that read, write and probe files by path.
 * The constructor claims a new folder under the temporary path, and the destructor hands it to
 * RemoveTree, which works depth first because Windows removes empty folders only. The helpers take
 * full paths and keep no state, so they also serve files outside a scratch folder.
 */
#include "scratch_folder.h"

#include "obaudio/win/handle.h"

#include <gtest/gtest.h>

namespace ob::test {

namespace {

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            // Both entries must be skipped: following them would recurse into this folder again or
            // climb into its parent.
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = folder + "\\" + name;
            // DeleteFileA refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(folder.c_str());
}

} // namespace

ScratchFolder::ScratchFolder() {
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    EXPECT_GT(n, 0u);
    static LONG counter = 0;
    const std::string base = std::string(temp, n) + "obsettings-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount()) + "-";
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string candidate = base + std::to_string(InterlockedIncrement(&counter));
        // Creation fails when the name exists, so success proves the folder is new; the counter
        // gives the next attempt another name.
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
        }
    }
    EXPECT_FALSE(path_.empty());
}

ScratchFolder::~ScratchFolder() {
    if (!path_.empty()) {
        RemoveTree(path_);
    }
}

std::string ReadFileBytes(const std::string& path) {
    win::OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file) {
        return bytes;
    }
    char chunk[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the file.
    while (ReadFile(file.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    win::OwnedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    // A fatal assertion leaves this function only; the calling test goes on.
    ASSERT_TRUE(file) << path;
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace ob::test
