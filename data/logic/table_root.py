# a table root: the objects every table declares, materials, balls and a
# score emitter (the table rig's kind of description)
ID = "ROOT_TABLE"
sb = StickBarrier()
bm = BallManager()
bm.dotmatrixDefaultPosition = 2
cm = CameraManager()
nm = NudgeManager()
nm.tiltLimit = 3
om = OperatorMenu()
sh = SettingsHandler()
board = ScoreBoard()
board.ScoreMultiplyer = 1.5
phys = TablePyhicsDescriptor()
phys.gravity = "gravity"
phys.PhysicsSlice = 0.002
phys.NSnappingIterations = 4
phys.Plastic = plastic
phys.SpecMat1 = plastic
phys.Rubber = rubber
snd = SampleBase()
snd.soundID = 3
plastic = MaterialPhysicsDescriptor()
plastic.ContactSound_B = snd
plastic.RollingSfx = snd
plastic.RollingSfxDecayCounter = 99.6
rubber = MaterialPhysicsDescriptor()
rubber.RestitutionCoefficient = 0.6
ball0 = Ball()
ball1 = Ball()
ball1.index = 3
pull = Vacuum()
pull.priority = 2
s = Score()
s.Score = 2500
s.geometry = "col_bumper"
s.upperCase = True
connect(board.score, s.addScore)
