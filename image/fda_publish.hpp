// Publishing an .fda file atomically: written under a temporary name beside its final
// name, then moved into place, so that no reader ever sees a half-written file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "image/containers.hpp"

namespace tort {

// What a writer does when its file already exists.
enum class IfExists { Replace, Refuse };

// Writes an image, or a volume with its header, to a temporary name beside fn and then
// moves it into place, so that no reader ever sees a half-written file. With Refuse an
// existing fn is kept and the result is false. Nothing is left behind on failure.
template <class T>
bool PublishImage(const Image<T>& R, const std::string& fn, IfExists ifExists);
template <class T>
bool PublishVolume(const Volume<T>& R, const std::string& fn, IfExists ifExists);

// A map of a run's cropped size: as a 2D image (its first W x H values) when the run's
// input was 2D, as a volume with its header otherwise.
template <class T>
bool PublishMap(const Volume<T>& map, const std::string& fn, bool is2D, IfExists ifExists);

// The same for a file of any other kind: bytes written as they are.
bool PublishBytes(std::string_view bytes, const std::string& fn, IfExists ifExists);

// The same for a file a writer fills (false: it failed, and nothing is left).
bool PublishWritten(const std::string& fn, IfExists ifExists,
                    const std::function<bool(std::FILE*)>& write);

}  // namespace tort
