// What one reader of a file knows of it, so that a save never replaces what another
// program, or a second window of this one, wrote there since without asking.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kord4 {

// A watch judges a file by its bytes, never by its time: a backup program's touch
// changes nothing, and a rewrite that puts the old time back is still a change.
//
// Each reader (the settings, the open project) keeps a watch of its own, so that one
// taking a file never hides from another what happened to it. A whole-file save of
// this program (SaveWholeFile, IniFile::UpdateFile, WholeFileWriter) moves every watch
// of the file it replaces on to the bytes it wrote, unless that watch had not seen
// what the file held just before: that change stays told.
class FileWatch {
public:
    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // Takes what the file (a symbolic link followed) holds now: its bytes, or that it
    // is missing or cannot be read.
    void Take(const std::filesystem::path& fileName);
    // This reader has just written these bytes as the whole file.
    void Wrote(const std::filesystem::path& fileName, std::string_view bytes);
    // Watches nothing any more.
    void Forget();
    // True when this watch is on that file (a symbolic link followed).
    bool Watches(const std::filesystem::path& fileName) const;

    // True when the file's bytes now differ from what this watch knows, or a save of
    // this program replaced it after such a change. A file this watch does not watch
    // never changed, and one that is gone holds nothing to lose.
    bool ChangedElsewhere(const std::filesystem::path& fileName) const;

private:
    friend struct FileWatchRegistry;
    // What the file held: nullopt while missing; `unreadable` when it could not be read.
    struct Known {
        std::optional<std::string> bytes;
        bool unreadable = false;
    };
    static Known Read(const std::filesystem::path& fileName);

    std::string name_;  // the file itself, links followed; empty while watching nothing
    Known known_;
    bool changed_ = false;
};

namespace detail {
// The whole-file writer's side of the watches: whether any watch holds the file, and
// the save that replaces it.
bool FileWatched(const std::filesystem::path& target);
void BeforeReplacing(const std::filesystem::path& target);
void AfterReplacing(const std::filesystem::path& target, std::string_view written);
}  // namespace detail

}  // namespace kord4
