#pragma once
// Files told apart by what they are, not by how they are named: "a.gif" and "./a.gif", or two
// hard links, are one file.
#include <optional>
#include <string>
#include <sys/types.h>
#include <tuple>

struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Name;  // for a file that does not exist yet: its name in the folder

    bool operator<(const TFileIdentity& other) const {
        return std::tie(Device, Inode, Name) < std::tie(other.Device, other.Inode, other.Name);
    }
    bool operator==(const TFileIdentity& other) const {
        return std::tie(Device, Inode, Name) == std::tie(other.Device, other.Inode, other.Name);
    }
};

// The identity of an existing file (symbolic links followed); nothing when it does not exist.
std::optional<TFileIdentity> ExistingFileIdentity(const std::string& fileName);

// The identity of the file a name would write: the file itself when it exists, else its
// folder's identity and its name there. Nothing when neither can be found.
std::optional<TFileIdentity> OutputIdentity(const std::string& fileName);

// Why output cannot be written for input, or "" when it can: it is not a regular file (a
// device, a FIFO, a folder), it is the input itself, or it exists and force is not set.
std::string OutputProblem(const std::string& input, const std::string& output, bool force);
