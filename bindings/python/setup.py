"""Builds the extension ostrane._engine from the engine's own sources in this clone, each file with
the flags that CMake gives it (bindings/engine_sources.py), so the numbers are ostrane-batch's. The
files compile side by side, one per core."""

import concurrent.futures
import os
import pathlib
import shlex
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import engine_sources  # noqa: E402

ROOT = engine_sources.ROOT
VERSION = engine_sources.version()

# pip builds offline through the wheel package's bdist_wheel, which Debian's Python has beside its
# NumPy, pandas and pybind11 (python3-wheel); another Python, such as one of pyenv or conda first
# on the PATH, lacks them, and pip would only say "invalid command 'bdist_wheel'".
try:
    import wheel  # noqa: F401
except ImportError:
    foreign = "" if sys.base_prefix == "/usr" else ", and is not Debian's Python"
    sys.exit(
        f"ostrane builds with Debian's own Python and its packages, and {sys.executable} has no "
        f"'wheel' package{foreign}. "
        "Make the virtual environment with Debian's Python, which sees Debian's packages:\n"
        "    /usr/bin/python3 -m venv --system-site-packages ~/ostrane-venv\n"
        "    ~/ostrane-venv/bin/pip install --no-build-isolation --no-index ./bindings/python\n"
        "after installing python3-wheel, python3-numpy, python3-pandas and pybind11-dev "
        "(scripts/setup.sh installs them)."
    )
OWN_FLAGS = {str(ROOT / path): flags for path, flags in engine_sources.sources()}


def pkg_config(*arguments):
    return shlex.split(subprocess.check_output(["pkg-config", *arguments, "sleef"], text=True))


class BuildEngine(build_ext):
    """Gives each vector width's file its own flags, keeps the objects of the engine's files,
    which lie outside this folder, inside the build folder, and builds on every core."""

    def build_extensions(self):
        compile_one = self.compiler._compile

        def compile_with_own_flags(obj, src, ext, cc_args, extra_postargs, pp_opts):
            flags = extra_postargs + OWN_FLAGS.get(str(pathlib.Path(src).resolve()), [])
            compile_one(obj, src, ext, cc_args, flags, pp_opts)

        self.compiler._compile = compile_with_own_flags
        objects_of = self.compiler.object_filenames

        def objects_inside_build(sources, strip_dir=0, output_dir=""):
            inside = [os.path.relpath(pathlib.Path(source).resolve(), ROOT) for source in sources]
            return objects_of(inside, strip_dir, output_dir)

        self.compiler.object_filenames = objects_inside_build
        compiler = self.compiler

        def compile_on_every_core(sources, output_dir=None, macros=None, include_dirs=None,
                                  debug=0, extra_preargs=None, extra_postargs=None, depends=None):
            macros, objects, extra, pp_opts, build = compiler._setup_compile(
                output_dir, macros, include_dirs, sources, depends, extra_postargs)
            cc_args = compiler._get_cc_args(pp_opts, debug, extra_preargs)
            with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
                list(pool.map(lambda obj: compiler._compile(obj, *build[obj], cc_args, extra, pp_opts),
                              objects))
            return objects

        self.compiler.compile = compile_on_every_core
        super().build_extensions()


engine = Extension(
    "ostrane._engine",
    sources=[os.path.relpath(ROOT / path, HERE) for path, _ in engine_sources.sources()]
    + ["src/module.cpp"],
    # A changed header rebuilds every file.
    depends=[os.path.relpath(header, HERE) for library in engine_sources.LIBRARIES
             for header in sorted((ROOT / library).glob("*.h"))],
    include_dirs=[str(ROOT), "/usr/include/pybind11"],
    define_macros=[("OSTRANE_VERSION", f'"{VERSION}"')],
    extra_compile_args=["-std=c++20", "-O3", "-DNDEBUG", "-fvisibility=hidden"]
    + engine_sources.common_flags()
    + pkg_config("--cflags"),
    extra_link_args=pkg_config("--libs"),
    language="c++",
)

MAINTAINER, MAINTAINER_ADDRESS = engine_sources.maintainer()
setup(version=VERSION, maintainer=MAINTAINER, maintainer_email=MAINTAINER_ADDRESS,
      ext_modules=[engine], cmdclass={"build_ext": BuildEngine})
