meridian
  Meridian Oops

meridian
