# Adds every source file of the calling folder to a layer's library, so a new
# effect needs no edit of any build list.
function(lumora_add_folder_sources target)
  file(GLOB sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  target_sources(${target} PRIVATE ${sources})
endfunction()
