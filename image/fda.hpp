// The .fda raster file: a little-endian header of 32-bit integers (code, W, H[, Z])
// followed by the raw elements, x fastest. The readers and writers, for the program and
// the fda tool alike; the codes and the header check are in fda_header.hpp.
//
// Readers and writers print nothing; every failure is a false result, except that a
// reader lets std::bad_alloc through when memory cannot hold a raster the file really
// holds. Readers check the header against the file size before allocating, so a header
// alone never causes an allocation, and they leave the container untouched when they
// refuse a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/containers.hpp"
#include "image/fda_header.hpp"

namespace tort {

bool FileExists(const std::string& fn);

// The file's first four bytes as a little-endian code; 0 for a missing, unreadable or
// shorter-than-four-bytes file.
std::int32_t FdaCode(const std::string& fn);

template <class T>
bool ReadFdaImage(const std::string& fn, Image<T>& R);

template <class T>
bool ReadFdaVolume(const std::string& fn, Volume<T>& R, bool loadFDA);

// The three planes of a colour file (code 210) as a volume of depth 3: red, green,
// blue. ReadFdaImage<unsigned char> reads such a file as the mean of the planes.
bool LoadColourPlanes(const std::string& fn, Volume<unsigned char>& planes);

// Replaces an existing file.
template <class T>
bool WriteFdaImage(const Image<T>& R, const std::string& fn);

// Up to 2e9 elements: refuses (false) to replace an existing file and writes one block.
// Above: streams the elements and replaces an existing file.
template <class T>
bool WriteFdaVolume(const Volume<T>& R, const std::string& fn, bool saveFDAheader);

// The same bytes into a stream already open for writing (left open).
template <class T>
bool WriteFdaImageTo(const Image<T>& R, std::FILE* f);
template <class T>
bool WriteFdaVolumeTo(const Volume<T>& R, std::FILE* f, bool saveFDAheader);

}  // namespace tort
