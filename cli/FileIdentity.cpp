/*
 * Tells files apart by the device and inode numbers that stat gives. An existing file is known by
 * its own numbers, and a file yet to be written by its folder's numbers and its name there.
 * OutputProblem uses the same numbers to refuse writing over the input.
 */
#include "cli/FileIdentity.h"

#include <sys/stat.h>

std::optional<TFileIdentity> ExistingFileIdentity(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return std::nullopt;
    return TFileIdentity{info.st_dev, info.st_ino, ""};
}

std::optional<TFileIdentity> OutputIdentity(const std::string& fileName) {
    if (auto existing = ExistingFileIdentity(fileName))
        return existing;
    const size_t slash = fileName.find_last_of('/');
    // The folder keeps its trailing slash: "out/a.gif" gives folder "out/" and name "a.gif", while
    // a bare "a.gif" gives "." and "a.gif".
    const std::string folder = slash == std::string::npos ? "." : fileName.substr(0, slash + 1);
    auto identity = ExistingFileIdentity(folder);
    if (identity)
        identity->Name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    return identity;
}

std::string OutputProblem(const std::string& input, const std::string& output, bool force) {
    struct stat info {};
    if (::stat(output.c_str(), &info) != 0) {
        struct stat link {};
        if (::lstat(output.c_str(), &link) == 0 && !force)  // a link to nothing is still there
            return output + " exists; use --force to replace it";
        return "";
    }
    if (!S_ISREG(info.st_mode))
        return output + " is not a regular file; velcor-cli writes only regular files";
    // An existing file's identity has an empty Name, so it equals the output's numbers only when
    // both name one file.
    if (ExistingFileIdentity(input) == TFileIdentity{info.st_dev, info.st_ino, ""})
        return output + " is the input file itself; choose another output";
    if (!force)
        return output + " exists; use --force to replace it";
    return "";
}
