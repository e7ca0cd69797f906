#!/usr/bin/env bash
# Makes the Debian package from a Release build and installs it with apt-get:
# build-package/pelmar_<version>_<arch>.deb. Needs root for the installing,
# or sudo, which it uses for that step alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh package

bash scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
(cd build-package && cpack -G DEB)
version=$(sed -n 's/^PELMAR_VERSION:INTERNAL=//p' build-package/CMakeCache.txt)
deb=pelmar_${version}_$(dpkg --print-architecture).deb

as_root=()
if [ "$(id -u)" -ne 0 ]; then as_root=(sudo); fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "./build-package/$deb"
echo "package.sh: installed build-package/$deb; remove it with: apt-get remove pelmar"
