# The editors' images: drawn at build time by our own generator (tools/artwork) into
# <build>/artwork/<Product>/, one list per product with every file name that product's
# editor loads. A product passes its list to suite_add_plugin:
#   suite_add_plugin(Zorvat SOURCES ... RESOURCES ${ZORVAT_IMAGES})
# The lists are SOLVANE_IMAGES, ZORVAT_IMAGES, QUILLON_IMAGES, FERRICK_IMAGES,
# DOVREL_IMAGES and KESTRIN_IMAGES (full paths); the target "artwork" makes them all.
# The images themselves (artwork_catalogue) are a library: tests draw them to see where their
# texts lie.
add_library(artwork_catalogue STATIC ${PROJECT_SOURCE_DIR}/tools/artwork/ArtworkCatalogue.cpp)
target_link_libraries(artwork_catalogue PUBLIC guikit)
add_executable(artwork_generator ${PROJECT_SOURCE_DIR}/tools/artwork/ArtworkGenerator.cpp)
target_link_libraries(artwork_generator PRIVATE artwork_catalogue guikit_leak_suppressions)

set(SUITE_ARTWORK_DIR ${CMAKE_BINARY_DIR}/artwork CACHE INTERNAL "Folder of the generated editor images")
set(suite_artwork_files "")

# suite_product_images(<Product> <file names...>): the command that draws the product's
# images and the list <PRODUCT>_IMAGES of their paths.
function(suite_product_images product)
  set(folder ${SUITE_ARTWORK_DIR}/${product})
  set(outputs "")
  foreach(name ${ARGN})
    list(APPEND outputs ${folder}/${name})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND artwork_generator ${product} ${folder} ${ARGN}
    DEPENDS artwork_generator
    COMMENT "Drawing the ${product} editor images"
    VERBATIM)
  string(TOUPPER ${product} upper)
  set(${upper}_IMAGES ${outputs} CACHE INTERNAL "Editor images of ${product}")
  set(suite_artwork_files ${suite_artwork_files} ${outputs} PARENT_SCOPE)
endfunction()

suite_product_images(Solvane
  VOR1EFrontPanel.png RAD5FrontPanel.png DIV3UFrontPanel.png MetalToggleSwitch.png HalvornKnob.png
  HalvornSelector5.png HalvornSelector6.png HalvornSelector7.png HalvornSelector11.png)
suite_product_images(Zorvat
  FrontPanel.bmp BackPanel.bmp MetalSwitch.png PlasticKnob.png PowerSwitch.png PanelSwitch.png
  OversamplingLeds.png ChannelLeds.png)
suite_product_images(Quillon
  FrontPanel.bmp BackPanelSym.bmp SmallPlasticKnob.png MetalKnob.png OversamplingLeds.png StereoSwitch.png
  PowerSwitch.png PanelSwitch.png SimpleMeter.png ClippingIndicator.png)
suite_product_images(Ferrick
  FrontPanel.bmp BackPanelSym.bmp MetalKnob.png PowerSwitch.png BoostSwitch.png PlasticSwitch.png
  PanelSwitch.png PlasticSwitch3Pos.png FaderHead.png FaderBody.png)
suite_product_images(Dovrel
  FrontPanel.bmp BackPanel.bmp MetalSwitch.png MetalKnob.png PowerSwitch.png PanelSwitch.png
  OversamplingLeds.png)
suite_product_images(Kestrin
  FrontPanel.bmp BackPanelSym.bmp MetalSwitch.png PlasticKnob.png FootSwitch.png PlasticSwitch.png
  PanelSwitch.png PlasticSwitch3Pos.png FaderHead.png FaderBody.png)

add_custom_target(artwork ALL DEPENDS ${suite_artwork_files})
