MeRiDiAn
   	  meridian

    
	
meridian   skip   meridian
meridian                                                                      tail0123456789
meridian
