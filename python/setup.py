"""Packs the qorvax package with the core library, the CPU engine and its models (laid out under
qorvax/_native/ by python/build-wheel) into a wheel for any Python 3 on this platform."""
import os

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class NativeFilesDistribution(Distribution):
    """Holds native libraries, so the wheel is one of this platform (installed as platform files)."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """Python code over native libraries through ctypes: tied to no Python ABI, only to the platform."""

    def get_tag(self):
        return "py3", "none", super().get_tag()[2]


setup(
    name="qorvax",
    version=os.environ["QORVAX_WHEEL_VERSION"],
    description="Recognition of Japanese licence plates over the Qorvax.Core C ABI, with the CPU engine",
    packages=["qorvax"],
    package_data={"qorvax": ["_native/**/*"]},
    python_requires=">=3.10",
    extras_require={"arrays": ["numpy"]},
    distclass=NativeFilesDistribution,
    cmdclass={"bdist_wheel": PlatformWheel},
    zip_safe=False,
)
