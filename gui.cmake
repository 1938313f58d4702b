# The windowed program: the viewer, the settings window and the results window over Qt 6 Widgets,
# and `ostrane`.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets)
include(GNUInstallDirs)

add_subdirectory(formlayer)
add_subdirectory(displayf)
add_subdirectory(resultsf)
add_subdirectory(settings)

add_executable(ostrane main.cpp)
target_link_libraries(ostrane PRIVATE settings)
install(TARGETS ostrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
