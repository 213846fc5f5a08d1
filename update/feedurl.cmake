# orvws_check_update_feed_url(URL): stops configuring unless URL is an https address ending with "/". The updaters
# append their feed paths to it, and it is written into a C++ string literal, so quotes, backslashes, spaces, queries
# and fragments are refused too. Also runs as a script: cmake -DURL=... -P feedurl.cmake
function(orvws_check_update_feed_url url)
  if(NOT url MATCHES "^https://[^/?#\" \\\\]+/([^?#\" \\\\]*/)?$")
    message(FATAL_ERROR "updateFeedBaseUrl must be an https address ending with \"/\" in a packaged build "
                        "(ORVWS_PACKAGED=ON), for example https://updates.example.com/ ; got \"${url}\"")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orvws_check_update_feed_url("${URL}")
endif()
