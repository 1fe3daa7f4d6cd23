#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Seeds are small valid and invalid files of each input kind. Run it again after changing
this list; files written by the fuzzers themselves (crash-*, regression inputs) are left
alone.
"""
import math
import os
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
import fda  # noqa: E402


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


ELEMENT = {0: np.uint8, 1: np.int32, 2: np.float32, 3: np.float64}


def image(code, w, h, values=None):
    if values is None:
        values = [(i * 37) % 256 for i in range(w * h)]
    return fda.encode(np.array(values, dtype=ELEMENT[code % 10]).reshape(h, w))


def volume(code, w, h, z, values=None):
    if values is None:
        values = [(i * 53) % 256 for i in range(w * h * z)]
    return fda.encode(np.array(values, dtype=ELEMENT[code % 10]).reshape(z, h, w))


def raster_seeds():
    seeds = {}
    for digit in range(4):
        seeds["image_%d_3x2" % (200 + digit)] = image(200 + digit, 3, 2)
        seeds["volume_%d_2x2x2" % (300 + digit)] = volume(300 + digit, 2, 2, 2)
        seeds["image_%d_w0" % (200 + digit)] = image(200 + digit, 0, 5, [])
        seeds["volume_%d_z0" % (300 + digit)] = volume(300 + digit, 4, 4, 0, [])
        seeds["image_%d_trailing" % (200 + digit)] = image(200 + digit, 1, 1) + b"tail"
    seeds["image_201_wrap"] = image(201, 2, 2, [0, 255, 256, -1])
    seeds["volume_301_extremes"] = volume(301, 2, 1, 1, [2**31 - 1, -(2**31)])
    seeds["volume_303_values"] = volume(303, 2, 2, 1, [0.0, 0.99, 255.0, 512.7])
    seeds["volume_303_special"] = volume(
        303, 3, 2, 1, [math.nan, math.inf, -math.inf, -1.5, 1e300, 2.0**63])
    seeds["image_202_special"] = image(202, 2, 2, [math.nan, -0.5, 254.9, 3e38])
    # Colour files and the broken files below are spelled out byte by byte: fda.encode
    # makes neither.
    seeds["colour_210_1x1"] = struct.pack("<3i", 210, 1, 1) + bytes([10, 20, 31])
    seeds["colour_210_2x2"] = struct.pack("<3i", 210, 2, 2) + bytes(range(0, 240, 20))
    seeds["colour_210_short"] = struct.pack("<3i", 210, 2, 2) + bytes(7)
    seeds["empty"] = b""
    seeds["code_only_3_bytes"] = b"\xc8\x00\x00"
    seeds["header_200_cut"] = struct.pack("<2i", 200, 3)
    seeds["header_300_cut"] = struct.pack("<3i", 300, 2, 2)
    seeds["image_200_short_payload"] = struct.pack("<3i", 200, 4, 4) + bytes(10)
    seeds["volume_302_short_payload"] = struct.pack("<4i", 302, 2, 2, 2) + bytes(30)
    seeds["image_negative_w"] = struct.pack("<3i", 200, -1, 5) + bytes(5)
    seeds["volume_negative_z"] = struct.pack("<4i", 300, 2, 2, -3) + bytes(12)
    seeds["volume_negative_pair"] = struct.pack("<4i", 300, -2, 2, -3) + bytes(12)
    seeds["volume_303_huge_header"] = struct.pack("<4i", 303, 300, 300, 300) + bytes(4)
    seeds["image_200_overflow"] = struct.pack("<3i", 200, 65536, 65536) + bytes(8)
    seeds["volume_300_overflow"] = struct.pack("<4i", 300, 2**31 - 1, 2**31 - 1, 2**31 - 1)
    seeds["code_0"] = struct.pack("<4i", 0, 1, 1, 1) + bytes(1)
    seeds["code_204"] = struct.pack("<3i", 204, 1, 1) + bytes(8)
    seeds["text_file"] = b"hello world, not a raster\n"
    return seeds


def point_seeds():
    # The harness crops with offsets (1, 2, 0) to 20 x 30 x 8: x in 1..20, y in 2..31,
    # z in 0..7 are inside.
    return {
        "valid_lf": "1;2;0\n20;31;7\n5;6;3\n",
        "valid_no_final_eol": "1;2;0\n20;31;7",
        "valid_crlf": "1;2;0\r\n20;31;7\r\n",
        "valid_cr": "1;2;0\r20;31;7\r",
        "valid_bom": "\ufeff3;4;5\n",
        "blanks_and_tabs": " 5 ;\t6\t; 7 \n\v8\f;9 ; 1\n",
        "signs": "+3;+4;+5\n-0;2;0\n",
        "outside_x": "0;2;0\n",
        "outside_y": "1;32;0\n",
        "outside_z": "1;2;8\n",
        "int_max": "2147483647;2;0\n",
        "int_min": "-2147483648;2;0\n",
        "above_int_max": "2147483648;2;0\n",
        "huge_number": "99999999999999999999999999;2;0\n",
        "decimal_point": "12.0;3;4\n",
        "exponent": "1e3;2;0\n",
        "hex": "0x10;2;0\n",
        "trailing_delimiter": "1;2;3;\n",
        "two_fields": "1;2\n",
        "empty_field": "1;;3\n",
        "double_sign": "+-1;2;0\n--1;2;0\n",
        "empty": "",
        "only_eol": "\n",
        "empty_last_line": "1;2;3\n\n",
        "empty_last_line_crlf": "1;2;3\r\n\r\n",
        "nul_bytes": "1;2\x00;3\n",
        "many_points": "".join("%d;%d;%d\n" % (1 + i % 20, 2 + i % 30, i % 8) for i in range(200)),
    }


PARAMETER_FILE = """<?xml version="1.0" encoding="utf-8"?>
<Parameters>
  <IN Value="/data/input.fda" />
  <FileName Value="sample" />
  <IN2 Value="/data/points.txt" />
  <Plan3D Value="4" />
  <Axe3D Value="1" />
  <img Value="false" />
  <center Value="true" />
  <proj Value="false" />
  <distTorPair Value="true" />
  <savePerPts Value="false" />
  <Tor3DMapS Value="true" />
  <FileDirSave Value="/data/out/" />
  <path Value="true" />
  <OUTPREV Value="/data/preview.fda" />
  <Export Value="/data/report.txt" />
  <OUT Value="/data/mean.fda" />
  <procExecute Value="true" />
</Parameters>
"""


def parameter_seeds():
    return {
        "full": PARAMETER_FILE,
        "full_bom_crlf": "\ufeff" + PARAMETER_FILE.replace("\n", "\r\n"),
        "truncated": PARAMETER_FILE[: len(PARAMETER_FILE) // 2],
        "empty": "",
        "not_xml": "IN=/data/input.fda\n",
        "two_in": '<r><a><b><IN Value="deep"/></b></a><IN Value="second"/></r>',
        "nested": '<r><x><y><z><Plan3D Value=" 7 "/></z></y></x></r>',
        "first_without_value": '<r><Plan3D/><Plan3D Value="3"/></r>',
        "integers": '<r><Plan3D Value="+3"/><Axe3D Value="-1"/><x><Plan3D Value="7.0"/></x></r>',
        "integer_limits": '<r><Plan3D Value="2147483648"/><Axe3D Value="-2147483648"/></r>',
        "booleans": '<r><img Value="True"/><center Value="1"/><proj Value=" true"/>'
                    '<path Value="true"/></r>',
        "entities": '<r><IN Value="a&amp;b&#x41;&lt;"/><FileName Value="&#233;t&#xe9;"/></r>',
        "cdata_comments": '<?xml version="1.0"?><!-- c --><r><![CDATA[<IN Value="no"/>]]>'
                          '<!--<IN Value="no"/>--><IN Value="yes"/></r>',
        "doctype": '<!DOCTYPE r [<!ENTITY e "x">]><r><IN Value="&e;"/></r>',
        "case": '<r><in Value="lower"/><IN value="attr-lower"/><IN Value="upper"/></r>',
        "two_roots": '<a><IN Value="1"/></a><b><IN Value="2"/></b>',
        "deep": "<a>" * 200 + '<Axe3D Value="2"/>' + "</a>" * 200,
    }


def particle_case(flags, w, h, z, image, particles, tomo=False):
    """The particle target's input: settings, sizes, then the voxels as bits."""
    bits = []
    for v in image:
        bits += [v & 1, (v >> 1) & 1] if tomo else [v]
    for v in particles:
        bits += [v]
    packed = bytearray((len(bits) + 7) // 8)
    for i, b in enumerate(bits):
        packed[i // 8] |= b << (i % 8)
    sizes = (w - 1) | ((h - 1) << 3) | ((z - 1) << 6)
    return bytes([flags | (4 if tomo else 0), sizes]) + bytes(packed)


def particle_seeds():
    w, h, z = 6, 5, 2
    n = w * h * z

    def at(x, y, zz):
        return (zz * h + y) * w + x

    # Phase: a block with a notch, away from the border so that the crop moves it.
    image = [0] * n
    for zz in range(z):
        for y in range(1, 4):
            for x in range(1, 5):
                image[at(x, y, zz)] = 1
    image[at(2, 2, 0)] = 0
    singles = [0] * n
    for p in [(1, 1, 0), (4, 3, 1), (2, 3, 0)]:
        singles[at(*p)] = 1
    off_phase = [0] * n
    for p in [(0, 0, 0), (5, 4, 1), (2, 2, 0)]:
        off_phase[at(*p)] = 1
    blobs = [0] * n
    for p in [(1, 1, 0), (2, 1, 0), (1, 1, 1), (4, 3, 0), (4, 3, 1), (5, 4, 1), (3, 3, 1)]:
        blobs[at(*p)] = 1
    # Sample mode: 0 outside, 3 (255) the other phase, 1 and 2 the phase of interest.
    sample = [0] * n
    for zz in range(z):
        for y in range(h):
            for x in range(1, 6):
                sample[at(x, y, zz)] = 3 if (x + y) % 3 else 1 + zz
    return {
        "singles": particle_case(0, w, h, z, image, singles),
        "singles_projected": particle_case(2, w, h, z, image, off_phase),
        "blobs_centres": particle_case(1, w, h, z, image, blobs),
        "blobs_centres_projected": particle_case(3, w, h, z, image, blobs),
        "blobs_as_they_are": particle_case(0, w, h, z, image, blobs),
        "integer_file": particle_case(0x20 | 1, w, h, z, image, blobs),
        "wider": particle_case(0x18, w, h, z, image, singles),
        "sample_centres_projected": particle_case(3, w, h, z, sample, blobs, tomo=True),
        "no_particles": particle_case(0, w, h, z, image, [0] * n),
        "one_voxel": particle_case(3, 1, 1, 1, [1], [1]),
        "largest": particle_case(3, 8, 8, 4, [(i // 3) % 2 for i in range(256)],
                                 [1 if i % 37 == 0 else 0 for i in range(256)]),
    }


def tiff(pages, width, height, tiled=False):
    """A little-endian classic TIFF of 8-bit grey pages (each a bytes of width x height),
    each page's samples then its directory, chained; with tiled, one 16 x 16 tile a page.
    Returns the bytes and the offset of each directory."""
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    link, dirs = 4, []
    for z, data in enumerate(pages):
        if tiled:
            data = np.pad(np.frombuffer(data, np.uint8).reshape(height, width),
                          ((0, 16 - height), (0, 16 - width))).tobytes()
        at = len(out)
        out += data + b"\0" * (len(data) % 2)
        tags = [(256, 4, width), (257, 4, height), (258, 3, 8), (259, 3, 1), (262, 3, 1),
                (277, 3, 1), (297, 3, z | (len(pages) << 16))]
        if tiled:
            tags += [(322, 3, 16), (323, 3, 16), (324, 4, at), (325, 4, len(data))]
        else:
            tags += [(273, 4, at), (278, 4, height), (279, 4, len(data))]
        tags.sort()
        struct.pack_into("<I", out, link, len(out))
        dirs.append(len(out))
        out += struct.pack("<H", len(tags))
        for tag, kind, value in tags:
            out += struct.pack("<HHII", tag, kind, 2 if tag == 297 else 1, value)
        link = len(out)
        out += b"\0\0\0\0"
    return bytes(out), dirs


def tiff_seeds():
    """Stacks whole and cut: the cuts inside a directory and inside a page's samples are
    the inputs that once wrote past the volume or read a stack short."""
    w, h = 6, 5
    page = bytes((0 if (x, y) == (2, 2) else 255) for y in range(h) for x in range(w))
    whole, dirs = tiff([page] * 8, w, h)
    one, _ = tiff([page], w, h)
    tiled, _ = tiff([page] * 2, w, h, tiled=True)
    return {
        "stack_8_pages": whole,
        "single_page": one,
        "tiled": tiled,
        "cut_inside_directory_4": whole[:dirs[3] + 2 + 12 * 10],
        "cut_inside_page_4": whole[:dirs[3] - 20],
        "cut_inside_header": whole[:6],
        "loop_to_itself": whole[:dirs[1] + 2 + 12 * 10] + struct.pack("<I", dirs[1]) + whole[dirs[1] + 126:],
    }


def slice_seeds():
    w, h = 6, 5
    page = bytes((0 if (x, y) == (2, 2) else 255) for y in range(h) for x in range(w))
    one, _ = tiff([page], w, h)
    two, _ = tiff([page] * 2, w, h)
    other, _ = tiff([page[:w * 4]], w, 4)
    stack, dirs = tiff([page] * 3, w, h)
    return {
        "three_slices": b"||".join([one] * 3),
        "a_two_page_slice": b"||".join([one, two, one]),
        "a_slice_of_another_size": b"||".join([one, other]),
        "a_slice_cut_short": b"||".join([one, one[:len(one) - 60]]),
        "a_stack_cut_inside_a_directory": b"||".join([one, stack[:dirs[1] + 2 + 12 * 10]]),
    }
def hdf5_seeds():
    """Small HDF5 files as beamlines write them (h5py, Debian's python3-h5py)."""
    import io

    import h5py

    volume = np.arange(4 * 6 * 5, dtype=np.uint16).reshape(4, 6, 5) % 7 * 100
    seeds = {}

    def made(name, build):
        buffer = io.BytesIO()
        with h5py.File(buffer, "w") as f:
            build(f)
        seeds[name] = buffer.getvalue()

    def dx(f, **storage):
        f.create_dataset("/exchange/data", data=volume, **storage)
        f["/measurement/instrument/detection_system/objective/resolution"] = np.float32(0.65)
        f["/measurement/instrument/detection_system/objective/resolution"].attrs["units"] = "um"

    def nexus(f):
        entry = f.create_group("entry")
        entry.attrs["NX_class"] = "NXentry"
        entry.create_dataset("data/data", data=np.concatenate([volume[:1] + 1, volume]),
                             chunks=(1, 6, 5), compression=32004)
        entry["data/image_key"] = np.array([1, 0, 0, 0, 0], np.int8)
        det = entry.create_group("instrument/detector")
        det.attrs["NX_class"] = "NXdetector"
        for axis in "xy":
            det[axis + "_pixel_size"] = 6.5e-6
            det[axis + "_pixel_size"].attrs["units"] = "m"

    made("dx_contiguous", dx)
    made("dx_chunked_deflate", lambda f: dx(f, chunks=(2, 3, 5), compression="gzip"))
    made("dx_float_shuffle", lambda f: f.create_dataset(
        "/exchange/data", data=volume.astype(np.float32) / 3, chunks=(1, 6, 5), shuffle=True,
        compression="gzip"))
    made("nexus_image_key_lz4", nexus)
    made("image_2d", lambda f: f.create_dataset("/picture", data=volume[0].astype(np.uint8)))
    made("two_volumes", lambda f: (f.create_dataset("/a", data=volume),
                                   f.create_dataset("/b", data=volume)))
    seeds["signature_only"] = b"\x89HDF\r\n\x1a\n" + bytes(64)
    return seeds


def main():
    for name, data in tiff_seeds().items():
        write("fuzz_tiff", name, data)
    for name, data in slice_seeds().items():
        write("fuzz_slices", name, data)
    for name, data in raster_seeds().items():
        write("fuzz_fda", name, data)
        write("fuzz_load_uc", name, data)
    for name, data in point_seeds().items():
        write("fuzz_points", name, data)
    for name, data in parameter_seeds().items():
        write("fuzz_params", name, data)
    for name, data in particle_seeds().items():
        write("fuzz_particles", name, data)
    for name, data in hdf5_seeds().items():
        write("fuzz_hdf5", name, data)


if __name__ == "__main__":
    main()
