/*
 * Keeps, for each file the program holds, what that file contained when last read or written, so a
 * save can tell whether something else changed it in between. Every FileWatch with a name sits in
 * one process-wide registry, keyed by the path made canonical. Saves call BeforeReplacing before
 * replacing a file, which marks as changed each watch whose knowledge differs from the file's
 * current state. They call AfterReplacing afterwards, which gives each watch the written bytes.
 * ChangedElsewhere compares the watch's knowledge and that mark with what the file holds now.
 */
#include "file_watch.h"

#include <map>
#include <mutex>
#include <set>

#include "file_read.h"

namespace kord4 {

namespace {

// The key under which watches of one file meet: the path made canonical as far as it exists, so
// two spellings of one file share a key; on an error, the path as given.
std::string WatchName(const std::filesystem::path& fileName)
{
    std::error_code ec;
    const std::filesystem::path name = std::filesystem::weakly_canonical(fileName, ec);
    return (ec ? fileName : name).string();
}

}  // namespace

// Every live watch by the file it watches. The log writer saves on its own thread, so
// the watches' state is only touched under the lock.
struct FileWatchRegistry {
    std::mutex lock;
    std::map<std::string, std::set<FileWatch*>> byName;

    static FileWatchRegistry& Get()
    {
        static FileWatchRegistry registry;
        return registry;
    }
    // Enter and Leave expect the caller to hold the lock. A watch with an empty name is in no set,
    // and Leave drops a set once it is empty, so byName holds only files someone watches.
    void Enter(FileWatch* w)
    {
        if (!w->name_.empty())
            byName[w->name_].insert(w);
    }
    void Leave(FileWatch* w)
    {
        if (w->name_.empty())
            return;
        const auto it = byName.find(w->name_);
        if (it == byName.end())
            return;
        it->second.erase(w);
        if (it->second.empty())
            byName.erase(it);
    }
    // A save is about to replace the file: a watch that had not seen what it holds
    // now keeps that change told.
    void BeforeReplacing(const std::filesystem::path& target)
    {
        const std::string name = WatchName(target);
        {
            const std::lock_guard<std::mutex> hold(lock);
            if (byName.count(name) == 0)
                return;
        }
        // The file is read with the lock released, so a slow read holds up no other thread; the
        // name is looked up again afterwards because watches may have left meanwhile.
        const FileWatch::Known now = FileWatch::Read(target);
        const std::lock_guard<std::mutex> hold(lock);
        const auto it = byName.find(name);
        if (it == byName.end())
            return;
        for (FileWatch* w : it->second) {
            const FileWatch::Known& k = w->known_;
            // Same means both unreadable, both absent, or both holding equal bytes. Any other
            // difference marks the watch changed, and that mark stays until Take, Wrote or Forget
            // clears it.
            const bool same = now.unreadable ? k.unreadable
                              : !now.bytes   ? !k.bytes && !k.unreadable
                                             : k.bytes && !k.unreadable && *k.bytes == *now.bytes;
            if (!same)
                w->changed_ = true;
        }
    }
    void AfterReplacing(const std::filesystem::path& target, std::string_view written)
    {
        const std::lock_guard<std::mutex> hold(lock);
        const auto it = byName.find(WatchName(target));
        if (it == byName.end())
            return;
        // Each watch of the file now knows the written bytes, so only a later outside change
        // differs; changed_ stays as BeforeReplacing left it.
        for (FileWatch* w : it->second)
            w->known_ = {std::string(written), false};
    }
};


FileWatch::Known FileWatch::Read(const std::filesystem::path& fileName)
{
    WholeFile now = ReadWholeFile(fileName);
    Known k;
    if (now.found == WholeFile::Found::Bytes)
        k.bytes = std::move(now.bytes);
    // A missing file gives no bytes and unreadable false; bytes are kept only when the whole file
    // was read.
    k.unreadable = now.found == WholeFile::Found::Unreadable;
    return k;
}

FileWatch::~FileWatch() { Forget(); }

void FileWatch::Take(const std::filesystem::path& fileName)
{
    // The read happens before the lock is taken, for the same reason as in BeforeReplacing.
    Known now = Read(fileName);
    FileWatchRegistry& r = FileWatchRegistry::Get();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.Leave(this);
    name_ = WatchName(fileName);
    known_ = std::move(now);
    changed_ = false;
    r.Enter(this);
}

void FileWatch::Wrote(const std::filesystem::path& fileName, std::string_view bytes)
{
    FileWatchRegistry& r = FileWatchRegistry::Get();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.Leave(this);
    name_ = WatchName(fileName);
    known_ = {std::string(bytes), false};
    changed_ = false;
    r.Enter(this);
}

void FileWatch::Forget()
{
    FileWatchRegistry& r = FileWatchRegistry::Get();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.Leave(this);
    name_.clear();
    known_ = {};
    changed_ = false;
}

bool FileWatch::Watches(const std::filesystem::path& fileName) const
{
    const std::string name = WatchName(fileName);
    const std::lock_guard<std::mutex> hold(FileWatchRegistry::Get().lock);
    return !name_.empty() && name == name_;
}

bool FileWatch::ChangedElsewhere(const std::filesystem::path& fileName) const
{
    const std::string name = WatchName(fileName);
    FileWatchRegistry& r = FileWatchRegistry::Get();
    {
        // Only a file this watch holds is read: a save under a new name reads nothing
        // of what stands there.
        const std::lock_guard<std::mutex> hold(r.lock);
        if (name_.empty() || name != name_)
            return false;
    }
    const Known now = Read(fileName);
    const std::lock_guard<std::mutex> hold(r.lock);
    // The name is checked again after the unlocked read, since Take or Forget on another thread
    // may have changed the watch meanwhile.
    if (name_.empty() || name != name_)
        return false;
    // A file no longer there holds nothing a save could lose.
    if (!now.bytes && !now.unreadable)
        return false;
    if (changed_)
        return true;
    // Known bytes and a file now unreadable give true; unreadable both times gives false.
    if (now.unreadable)
        return !known_.unreadable;
    return known_.unreadable || !known_.bytes || *known_.bytes != *now.bytes;
}

namespace detail {

// True when any live watch holds this file, matched by the same canonical key.
bool FileWatched(const std::filesystem::path& target)
{
    FileWatchRegistry& r = FileWatchRegistry::Get();
    const std::string name = WatchName(target);
    const std::lock_guard<std::mutex> hold(r.lock);
    return r.byName.count(name) > 0;
}

void BeforeReplacing(const std::filesystem::path& target) { FileWatchRegistry::Get().BeforeReplacing(target); }

void AfterReplacing(const std::filesystem::path& target, std::string_view written)
{
    FileWatchRegistry::Get().AfterReplacing(target, written);
}

}  // namespace detail

}  // namespace kord4
