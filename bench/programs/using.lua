-- formatted output of 20000 quarters from 1
for i = 4, 20003 do
  io.write(string.format("%8.2f\n", i / 4))
end
