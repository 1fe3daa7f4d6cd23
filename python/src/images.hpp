// The package's reader of image files: the program's own readers (formats/), so that a
// file gives Python the values the program reads from it.
#pragma once

#include <pybind11/pybind11.h>

namespace tort::python {

// read_image(path) and image_metadata(path) on the module.
void DefineImages(pybind11::module_& m);

}  // namespace tort::python
