#pragma once
// The first line of the error box after a failed Load: the file's name and what went wrong in
// plain words ("walk.gif is not a GIF picture."). The reader's own message follows below it;
// on its own it does not say which file it means, nor, for a user, what it means.
#include <exception>
#include <string>

// framesRead: the frames the picture held when the load failed.
std::string LoadFailureHeadline(const std::string& fileName, const std::exception& error,
                                int framesRead);

// The headline, an empty line, and the error's own message.
std::string LoadFailureText(const std::string& fileName, const std::exception& error,
                            int framesRead);
