# The layers of the program and what each may use: its own folder and the
# layers below it. The configure step records every library's links
# (lumora_write_layer_links); cmake/CheckLayers.cmake, run by the test
# layers_point_down, holds those links and every source's includes against
# this table.
#
#   platform, webview-helper  the ground floor (the web view helper is a
#                             program of its own and uses nothing of ours)
#   base                      the process-wide log and the result type
#   fxlib, neural             the effect library, the neural models
#   QvAudioSDK                the audio engine
#   core                      the application
#   plugin                    the plug-in formats (src/core/Processor/plugin)
set(lumora_layers platform webview-helper base fxlib neural QvAudioSDK core plugin)
set(lumora_layer_uses_platform platform)
set(lumora_layer_uses_webview-helper webview-helper)
set(lumora_layer_uses_base platform base)
set(lumora_layer_uses_fxlib platform base fxlib)
set(lumora_layer_uses_neural platform base neural)
set(lumora_layer_uses_QvAudioSDK platform base fxlib neural QvAudioSDK)
set(lumora_layer_uses_core platform webview-helper base fxlib neural QvAudioSDK core)
set(lumora_layer_uses_plugin ${lumora_layers})

# The layer of a path relative to src/ (a folder, a source or an include
# path), or "" outside every layer. The effect library's headers are included
# by their folder within src/fxlib ("Common/...", "Lib/..."), so fxlib_folders
# names those folders.
function(lumora_layer_of path fxlib_folders out)
  string(REGEX MATCH "^[^/]+" first "${path}")
  if(path MATCHES "^core/Processor/plugin(/|$)")
    set(layer plugin)
  elseif(first IN_LIST lumora_layers)
    set(layer ${first})
  elseif(first IN_LIST fxlib_folders)
    set(layer fxlib)
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

function(lumora_fxlib_folders src out)
  file(GLOB entries RELATIVE ${src}/fxlib ${src}/fxlib/*)
  set(folders)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${src}/fxlib/${entry})
      list(APPEND folders ${entry})
    endif()
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

function(lumora_collect_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    lumora_collect_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Writes one line "<target> <layer> <linked target> <its layer>" per link
# between two targets built from src/.
function(lumora_write_layer_links file)
  set(src ${PROJECT_SOURCE_DIR}/src)
  lumora_fxlib_folders(${src} fxlib_folders)
  lumora_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${src} ${dir})
    lumora_layer_of("${rel}" "${fxlib_folders}" layer)
    if(rel MATCHES "^\\.\\." OR layer STREQUAL "")
      continue()
    endif()
    set(layer_of_${target} ${layer})
  endforeach()
  set(lines "")
  foreach(target IN LISTS targets)
    if(NOT DEFINED layer_of_${target})
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(DEFINED layer_of_${link})
        string(APPEND lines "${target} ${layer_of_${target}} ${link} ${layer_of_${link}}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()
