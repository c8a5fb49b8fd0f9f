# Sourced by the build scripts (./test.sh, ./play.sh): the Debian packages
# the build, the tests and the game need, one list for all of them, and the
# function that installs those not installed yet (apt-get, with sudo when
# not root).
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libssl-dev liblua5.4-dev libcurl4-openssl-dev
  libbullet-dev libsquish-dev libstb-dev
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libpng-dev
  libsndfile1-dev libglm-dev nlohmann-json3-dev
  librsvg2-dev fonts-dejavu-core libfreetype-dev
  libopenal-dev libopenal1 libopenal-data
  xvfb xauth python3
)

install_missing_packages() {
  local missing=() p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
