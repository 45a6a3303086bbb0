# MOXBAR_SANITIZE applies to every target of the tree (tests, plug-in, tools).
if(MOXBAR_SANITIZE)
  add_compile_options(-fsanitize=${MOXBAR_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${MOXBAR_SANITIZE})
  if(MOXBAR_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
