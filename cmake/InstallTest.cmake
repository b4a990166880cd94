# Installs the build in BUILD_DIR into the scratch prefix PREFIX and runs, from the installed tree
# PREFIX/TREE (every file of SOURCE_DIR/model/ must be there), the examples of the README with the installed engine; fails naming what is missing
# or which run failed. With FRONTEND on, the front end and its guide must be in the tree too.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(tree ${PREFIX}/${TREE})
set(expected model/tkx_239 README.md model/README.md
    model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat model/Cu_Saltwater_ORQ_WQC_2016-06-29.dat
    model/TKX_humic_M-edulis_seawater.dat model/seawater_humic.dbs model/seawater_humic_samples.txt
    model/seawater_samples.tkx model/seawater_samples.txt model/criteria_samples.tkx)
if(FRONTEND)
  list(APPEND expected MarineTKXproj User_Guide.pdf)
endif()
file(GLOB source_files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/model/*)
list(APPEND expected ${source_files})
foreach(file IN LISTS expected)
  if(NOT EXISTS ${tree}/${file})
    message(FATAL_ERROR "The install tree ${tree} lacks ${file}")
  endif()
endforeach()

# The README's examples, run in the tree as its commands are run in the source folder.
set(runs
    "model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat|model/seawater_samples.tkx|/W|model/seawater_samples.sim.txt"
    "model/TKX_4ligand_M-edulis_SMAV_2012-06-06.dat|model/seawater_samples.tkx|/W /A4 /M /L|model/seawater_samples.sim.txt"
    "model/TKX_humic_M-edulis_seawater.dat|model/seawater_humic_samples.txt|/M|model/seawater_humic_samples.sim.txt"
    "model/Cu_Saltwater_ORQ_WQC_2016-06-29.dat|model/criteria_samples.tkx|/W /K1 /ZD365 /M|model/criteria_samples.wqc.xls")
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 param)
  list(GET parts 1 input)
  list(GET parts 2 options)
  list(GET parts 3 result)
  separate_arguments(options)
  file(REMOVE ${tree}/${result})
  execute_process(COMMAND ${tree}/model/tkx_239 ${param} ${input} ${options} /QQ
                  WORKING_DIRECTORY ${tree} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT EXISTS ${tree}/${result})
    message(FATAL_ERROR "The installed engine failed on ${param} ${input} ${options} (exit ${status}):\n${output}")
  endif()
  message(STATUS "ran ${param} ${input} ${options}: ${result}")
endforeach()
