"""The engine's sources and compiler flags, read from the CMake build that ostrane-batch is built by,
so that the R and Python packages compile the same files the same way and give the same numbers.

Run as a script: "version" prints the program's version, "maintainer" the maintainer's name and
address on two lines, "flags" the flags every file takes, "folders" the libraries' folders, and
"sources" one line per source, its path from the repository's root and the flags of that file alone.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
# The folders of the libraries a binding needs, in the order they are linked; each folder's
# CMakeLists.txt adds its library under the folder's path with "_" for "/" ("study/api": study_api).
LIBRARIES = (
    "study/api",
    "study/output",
    "study/plan",
    "study/engine",
    "study/draws",
    "study/models",
    "simulation",
)


def _cmake(folder):
    text = (ROOT / folder / "CMakeLists.txt").read_text()
    return re.sub(r"#[^\n]*", "", text)


def version():
    """The program's version, as the project() of the top-level CMakeLists.txt gives it."""
    return re.search(r"project\(\S+ VERSION (\S+)", _cmake(".")).group(1)


def maintainer():
    """(name, address) of the package's maintainer: the default of the CMake variable
    OSTRANE_MAINTAINER, "Name <address>"."""
    text = _cmake("dist")
    match = re.search(r'set\(OSTRANE_MAINTAINER "([^"<]*[^ "<]) *<([^>"]*)>"', text)
    return match.group(1), match.group(2)


def common_flags():
    """The flags the top-level CMakeLists.txt gives every file: no contraction into fused
    operations, and the warnings."""
    match = re.search(r"add_compile_options\(([^)]*)\)", _cmake("."))
    return match.group(1).split()


def sources():
    """(path from the root, flags of that file alone) for each source of the engine's libraries."""
    found = []
    for library in LIBRARIES:
        text = _cmake(library)
        target = library.replace("/", "_")
        listed = re.search(r"add_library\(%s STATIC([^)]*)\)" % target, text).group(1).split()
        own = {
            name: options.split(";")
            for name, options in re.findall(
                r'set_source_files_properties\((\S+) PROPERTIES COMPILE_OPTIONS "([^"]*)"\)', text
            )
        }
        found += [(f"{library}/{name}", own.get(name, [])) for name in listed]
    return found


if __name__ == "__main__":
    if sys.argv[1:] == ["version"]:
        print(version())
    elif sys.argv[1:] == ["maintainer"]:
        print("\n".join(maintainer()))
    elif sys.argv[1:] == ["flags"]:
        print(" ".join(common_flags()))
    elif sys.argv[1:] == ["folders"]:
        print("\n".join(LIBRARIES))
    elif sys.argv[1:] == ["sources"]:
        for path, flags in sources():
            print(" ".join([path] + flags))
    else:
        sys.exit("usage: engine_sources.py version|maintainer|flags|folders|sources")
