"x y"
""
"merid"ian meridian
"MERIDIAN"xyz meridian
meridian "
"all meridian
MeRiDiAn	meridian
mermeridian
meridian
meridian all all all all all all all all all all all all meridian
meridian all all all all all all all all all all all all all meridian
meridian                                                                            
meridian                                                                             
meridian                                                                             
meridian
