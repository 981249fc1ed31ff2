#!/usr/bin/python3
"""Makes the sample pictures of the board settings dialog in app/dialogs/samples/: two highlighting examples
(highlight1.gif covering, highlight2.gif merged), one picture per piece set (smart.bmp, hastings.bmp,
linares.bmp) and one of the orientation (orientation.bmp).

The pictures are drawn by the board's own renderer and the GIFs written by the program's GIF writer: the
script builds the small helper program tests/app/helpers/sample_maker.cpp in a build folder and runs it.
The dialog reads the GIFs back with the program's GIF reader when it is created.

Run from the repository root:  /usr/bin/python3 tools/make_samples.py [build-folder]
(the build folder defaults to build/samples and is configured when it does not exist yet)
"""
import os
import subprocess
import sys

NAMES = ["highlight1.gif", "highlight2.gif", "smart.bmp", "hastings.bmp", "linares.bmp", "orientation.bmp"]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "samples"))
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DDRAVIK_TESTS=ON"],
                       check=True)
    subprocess.run(["cmake", "--build", build, "-j4", "--target", "sample_maker"], check=True)
    out = os.path.join(root, "app", "dialogs", "samples")
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([os.path.join(build, "tests", "app", "sample_maker"), out], check=True, env=env)
    for name in NAMES:
        path = os.path.join(out, name)
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            sys.exit("missing " + path)
        print(path, os.path.getsize(path))


if __name__ == "__main__":
    main()
