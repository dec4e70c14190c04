# Fuzz target of the message a later start of the application sends to the
# running one (a JSON list of paths over a local socket).
orvel_fuzz(fuzz_open_request ${CMAKE_CURRENT_LIST_DIR}/instance/open_request.cpp DEPS OrvelVideo_shell)
