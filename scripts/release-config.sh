# Sourced by the scripts that build the release preset.
# configure_release [cmake options]: configures build/release. The host's test suites need
# GoogleTest, which the run and package installs leave out: they are built only when it is there.
configure_release() {
  local tests=OFF
  dpkg-query -W -f='${Status}' libgmock-dev 2>/dev/null | grep -q 'install ok installed' && tests=ON
  cmake --preset release -DTIKORA_TESTS=$tests "$@" >/dev/null
}
