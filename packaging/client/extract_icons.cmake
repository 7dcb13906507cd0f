# cmake -DICOTOOL=... -DICON=app.ico -DOUTPUT=dir -DSIZES="16;24;..." -P extract_icons.cmake
# Takes the images of a Windows icon out as OUTPUT/<size>/fiscadesk.png, one for each size, and
# fails when the icon has no image of a size. (icotool picks images by size wrongly among PNG
# entries: every image is taken out, then chosen by the size in its name.)
file(REMOVE_RECURSE ${OUTPUT}/all)
file(MAKE_DIRECTORY ${OUTPUT}/all)
execute_process(COMMAND ${ICOTOOL} --extract --output=${OUTPUT}/all ${ICON} COMMAND_ERROR_IS_FATAL ANY)
foreach(size IN LISTS SIZES)
  file(GLOB image ${OUTPUT}/all/*_${size}x${size}x32.png)
  list(LENGTH image count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${ICON} has no ${size} x ${size} image of 32 bits per pixel")
  endif()
  file(MAKE_DIRECTORY ${OUTPUT}/${size})
  file(COPY_FILE ${image} ${OUTPUT}/${size}/fiscadesk.png)
endforeach()
file(REMOVE_RECURSE ${OUTPUT}/all)
