# The analytics relay's generated sources: the stubs, wrappers, relay table
# layout and public header are written at build time from one table
# (melvu_functions.txt) by gen_melvu_relay.py. Included by the top-level
# CMakeLists.txt, in the scope where tarvo_objs is defined.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(TARVO_MELVU_TABLE ${CMAKE_SOURCE_DIR}/src/ext/analytics/melvu_functions.txt)
set(TARVO_MELVU_GENERATOR ${CMAKE_SOURCE_DIR}/src/ext/analytics/gen_melvu_relay.py)
set(TARVO_MELVU_GEN_DIR ${CMAKE_BINARY_DIR}/generated/analytics)
set(TARVO_MELVU_GENERATED
  ${TARVO_MELVU_GEN_DIR}/melvu_entries.inc ${TARVO_MELVU_GEN_DIR}/melvu_stub_decls.inc
  ${TARVO_MELVU_GEN_DIR}/melvu_stubs.inc ${TARVO_MELVU_GEN_DIR}/melvu_install.inc
  ${TARVO_MELVU_GEN_DIR}/melvu_wrappers.inc ${TARVO_MELVU_GEN_DIR}/melvu_open_shapes.inc
  ${TARVO_MELVU_GEN_DIR}/melvu_wrapper_list.inc ${TARVO_MELVU_GEN_DIR}/analytics.h)
add_custom_command(
  OUTPUT ${TARVO_MELVU_GENERATED}
  COMMAND ${Python3_EXECUTABLE} ${TARVO_MELVU_GENERATOR} ${TARVO_MELVU_TABLE} ${TARVO_MELVU_GEN_DIR}
  DEPENDS ${TARVO_MELVU_TABLE} ${TARVO_MELVU_GENERATOR}
  COMMENT "Generating the analytics relay from its table"
  VERBATIM)
add_custom_target(tarvo_melvu_generated DEPENDS ${TARVO_MELVU_GENERATED})
target_sources(tarvo_objs PRIVATE ${TARVO_MELVU_GENERATED})
target_include_directories(tarvo_objs PRIVATE ${TARVO_MELVU_GEN_DIR})
