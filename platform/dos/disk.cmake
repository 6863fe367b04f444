# Direct disk access and the system's message texts; the message file ships beside the program.
target_sources(mivorplat PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/disk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_medium.cpp
  ${CMAKE_CURRENT_LIST_DIR}/disk_message.cpp
)
configure_file(${CMAKE_CURRENT_LIST_DIR}/oso001.msg ${CMAKE_BINARY_DIR}/bin/oso001.msg COPYONLY)
