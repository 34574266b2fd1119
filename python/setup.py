"""The wheel is tagged for the platform (py3-none-<platform>) when libvelmora.so is inside the
package (the CMake target velmora_python_wheel puts it there), and pure Python otherwise."""

from pathlib import Path

from setuptools import setup
from setuptools.dist import Distribution

has_library = any((Path(__file__).parent / "velmora").glob("libvelmora.so*"))


class LibraryDistribution(Distribution):
    def has_ext_modules(self):
        return has_library


commands = {}
try:
    from wheel.bdist_wheel import bdist_wheel

    class PlatformWheel(bdist_wheel):
        def get_tag(self):
            python, abi, platform = super().get_tag()
            # ctypes only: any Python 3 and any ABI, but this platform's library.
            return ("py3", "none", platform) if has_library else (python, abi, platform)

    commands["bdist_wheel"] = PlatformWheel
except ImportError:  # no wheel package: an sdist or a plain install still works
    pass

setup(distclass=LibraryDistribution, cmdclass=commands)
