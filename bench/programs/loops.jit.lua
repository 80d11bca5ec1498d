-- nested integer loops, 3000 x 3000 (LuaJIT has the bit library instead of the operators)
local bxor, band = bit.bxor, bit.band
local total = 0
for i = 1, 3000 do
  for j = 1, 3000 do
    total = total + band(bxor(i, j), 7)
  end
end
print(total)
