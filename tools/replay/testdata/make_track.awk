# A CSV track of n fixes, one a second, walking north: awk -v n=N -f make_track.awk
BEGIN {
  print "time_ms,latitude,longitude,altitude,speed,bearing,accuracy,vertical_accuracy,speed_accuracy,bearing_accuracy,elapsed_realtime_ns,elapsed_realtime_uncertainty_ns,quality_type,conformity_index,tech_mask"
  for (i = 0; i < n; i++)
    printf "%d,%.7f,2.2945,35.5,1.5,0.5,3.5,4.5,0.5,8.5,%d,1000000,1,0.9,19\n", 1766400000000 + 1000 * i, 48.8 + i * 1e-6, 1000000000 * (i + 1)
}
