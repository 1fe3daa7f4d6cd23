"""Options of the package tests: the program to compare with. The package itself is
imported from PYTHONPATH (ctest points it at the folder it installed the package in)."""

import os

import pytest


def pytest_addoption(parser):
    parser.addoption("--tortuosity-exe", default=os.environ.get("TORTUOSITY_EXE"),
                     help="the built program, whose result files the package must match")


@pytest.fixture(scope="session")
def exe(request):
    path = request.config.getoption("--tortuosity-exe")
    if not path:
        pytest.skip("no --tortuosity-exe given")
    return os.path.abspath(path)
