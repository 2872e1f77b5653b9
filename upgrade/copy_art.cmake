# Copies the artwork's upgrade pictures over the stand-ins, when it was built.
if(EXISTS "${ART_DIR}")
  file(GLOB pictures "${ART_DIR}/*.png")
  if(pictures)
    file(COPY ${pictures} DESTINATION "${SKIN_DIR}")
  endif()
endif()
