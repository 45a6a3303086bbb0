# Installs Moxbar.clap where Linux CLAP hosts look for plug-ins, with its
# editor resources in Moxbar-resources/ beside it (the folder the toolkit
# searches next to the module; tools/resources installs it to the same
# directory).
#   system:   cmake --install build/release               -> <prefix>/lib/clap/
#   one user: configure with -DMOXBAR_CLAP_INSTALL_DIR=$HOME/.clap, then
#             cmake --install build/release               -> ~/.clap/
# A relative directory is taken under the install prefix.
set(MOXBAR_CLAP_INSTALL_DIR lib/clap CACHE STRING "Directory that receives Moxbar.clap and Moxbar-resources/")

if(TARGET Moxbar)
  install(TARGETS Moxbar LIBRARY DESTINATION ${MOXBAR_CLAP_INSTALL_DIR})
endif()
