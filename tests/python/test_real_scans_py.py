"""What the package adds for a greyscale scan and a paper's table: the phase as a range of
levels, rounds of points toward an interval's width, the regions of the mean map and the
parts' neighbourhood, each the program's own figures."""

import numpy as np
import pytest

import tortuosity


def greyscale(shape=(20, 40, 40), seed=5):
    z, y, x = np.mgrid[0:shape[0], 0:shape[1], 0:shape[2]]
    rng = np.random.default_rng(seed)
    f = np.sin(x / 5.0) + np.cos(y / 7.0) + np.sin(z / 4.0) + 0.3 * rng.standard_normal(shape)
    return ((f - f.min()) / (f.max() - f.min()) * 255).astype(np.uint8)


def test_a_range_of_levels_is_the_segmented_image():
    grey = greyscale()
    segmented = np.where(grey <= 120, 255, 0).astype(np.uint8)
    by_range = tortuosity.directional(grey, "x", phase=(0, 120), threads=2)
    by_image = tortuosity.directional(segmented, "x", threads=2)
    assert by_range["x"].tortuosity == by_image["x"].tortuosity
    r = tortuosity.measure(grey, phase=(0, 120), n_points=12, threads=2)
    s = tortuosity.measure(segmented, n_points=12, threads=2)
    assert r.mean_map.tobytes() == s.mean_map.tobytes() and r.m_scalar == s.m_scalar
    with pytest.raises(ValueError, match=r"holds \d+ levels .*not segmented.*phase=\(lo, hi\)"):
        tortuosity.measure(grey, n_points=4)


def test_rounds_stop_at_the_width_and_regions_come_with_the_result():
    segmented = np.where(greyscale() <= 120, 255, 0).astype(np.uint8)
    r = tortuosity.measure(segmented, n_points=10, target_width=0.2, max_points=40,
                           threads=2)
    widths = [round_["width"] for round_ in r.rounds]
    assert r.rounds and (widths[-1] < 0.2 or r.points.shape[0] == 40)
    assert r.points.shape[0] == 10 * len(r.rounds) or r.points.shape[0] == 40
    planes = r.regions["planes"]
    assert sorted(planes) == ["x", "y", "z"] and len(planes["z"]["mean"]) == 20
    assert r.regions["clusters"], r.regions


def test_the_parts_neighbourhood_decides_what_a_corner_joins():
    # Two bars along x that meet at a corner only: one part by 26 neighbours, two by 6.
    image = np.zeros((6, 6, 12), np.uint8)
    image[1, 1, 0:6] = 255
    image[2, 2, 6:12] = 255
    joined = tortuosity.directional(image, "x", connectivity=26, threads=1)["x"]
    apart = tortuosity.directional(image, "x", connectivity=6, threads=1)["x"]
    assert joined.through == 1.0
    assert apart.through == 0.0 and apart.blind_from_first_plane == pytest.approx(0.5)
    with pytest.raises(ValueError, match="connectivity: 7 is not 6, 18 or 26"):
        tortuosity.directional(image, "x", connectivity=7)
